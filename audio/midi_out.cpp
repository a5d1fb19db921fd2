// The system MIDI output on Linux: an ALSA sequencer port connected to the first
// synthesizer port the system offers (or, failing that, a hardware MIDI port).
#include "audio/midi_out.h"

// The library's header declares its thread-local error handler outside its C block;
// read it with C linkage first, so the name links.
#include <cstdarg>
extern "C" {
#include <alsa/error.h>
}
#include <alsa/asoundlib.h>

#include <new>

struct MidiOut {
  snd_seq_t* seq;
  int port;
};

namespace {

struct PortAddress {
  int client = -1;
  int port = -1;
};

// The first writable port of another client: synthesizers first, then hardware.
PortAddress find_target(snd_seq_t* seq) {
  const int self = snd_seq_client_id(seq);
  PortAddress synth_port;
  PortAddress hardware_port;
  snd_seq_client_info_t* client;
  snd_seq_port_info_t* port;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  snd_seq_client_info_set_client(client, -1);
  while (synth_port.client < 0 && snd_seq_query_next_client(seq, client) >= 0) {
    const int id = snd_seq_client_info_get_client(client);
    if (id == self || id == SND_SEQ_CLIENT_SYSTEM) continue;
    snd_seq_port_info_set_client(port, id);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(seq, port) >= 0) {
      const unsigned wanted = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
      if ((snd_seq_port_info_get_capability(port) & wanted) != wanted) continue;
      const unsigned type = snd_seq_port_info_get_type(port);
      const PortAddress here{id, snd_seq_port_info_get_port(port)};
      if (type & (SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_SYNTHESIZER)) {
        synth_port = here;
        break;
      }
      if ((type & SND_SEQ_PORT_TYPE_HARDWARE) && hardware_port.client < 0) hardware_port = here;
    }
  }
  return synth_port.client >= 0 ? synth_port : hardware_port;
}

void quiet_alsa_error(const char*, int, const char*, int, const char*, va_list) {}

void send_event(MidiOut* out, snd_seq_event_t* ev) {
  snd_seq_ev_set_source(ev, out->port);
  snd_seq_ev_set_subs(ev);
  snd_seq_ev_set_direct(ev);
  snd_seq_event_output_direct(out->seq, ev);
}

void send_controller(MidiOut* out, int channel, int controller, int value) {
  snd_seq_event_t ev;
  snd_seq_ev_clear(&ev);
  snd_seq_ev_set_controller(&ev, channel, controller, value);
  send_event(out, &ev);
}

}  // namespace

namespace {

// A system without a sequencer is an ordinary case (music stays silent); the
// library's own complaint about it is kept off standard error, on this thread only.
snd_seq_t* open_sequencer() {
  snd_seq_t* seq = nullptr;
  const snd_local_error_handler_t previous = snd_lib_error_set_local(quiet_alsa_error);
  const int opened = snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0);
  snd_lib_error_set_local(previous);
  return opened < 0 ? nullptr : seq;
}

}  // namespace

int midi_out_probe() {
  snd_seq_t* seq = open_sequencer();
  if (!seq) return 0;
  const bool found = find_target(seq).client >= 0;
  snd_seq_close(seq);
  return found ? 1 : 0;
}

MidiOut* midi_out_open() {
  snd_seq_t* seq = open_sequencer();
  if (!seq) return nullptr;
  snd_seq_set_client_name(seq, "Korvan RE");
  const int port =
      snd_seq_create_simple_port(seq, "muzik", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  const PortAddress target = port >= 0 ? find_target(seq) : PortAddress{};
  if (target.client < 0 || snd_seq_connect_to(seq, port, target.client, target.port) < 0) {
    snd_seq_close(seq);
    return nullptr;
  }
  MidiOut* out = new (std::nothrow) MidiOut{seq, port};
  if (!out) snd_seq_close(seq);
  return out;
}

void midi_out_short(MidiOut* out, uint32_t message) {
  const int status = static_cast<int>(message & 0xFF);
  const int channel = status & 0x0F;
  const int d1 = static_cast<int>((message >> 8) & 0x7F);
  const int d2 = static_cast<int>((message >> 16) & 0x7F);
  snd_seq_event_t ev;
  snd_seq_ev_clear(&ev);
  switch (status & 0xF0) {
    case 0x80:
      snd_seq_ev_set_noteoff(&ev, channel, d1, d2);
      break;
    case 0x90:
      snd_seq_ev_set_noteon(&ev, channel, d1, d2);
      break;
    case 0xA0:
      snd_seq_ev_set_keypress(&ev, channel, d1, d2);
      break;
    case 0xB0:
      snd_seq_ev_set_controller(&ev, channel, d1, d2);
      break;
    case 0xC0:
      snd_seq_ev_set_pgmchange(&ev, channel, d1);
      break;
    case 0xD0:
      snd_seq_ev_set_chanpress(&ev, channel, d1);
      break;
    case 0xE0:
      snd_seq_ev_set_pitchbend(&ev, channel, d2 * 128 + d1 - 8192);
      break;
    default:  // system messages have no place in a song's short events
      return;
  }
  send_event(out, &ev);
}

void midi_out_reset(MidiOut* out) {
  for (int channel = 0; channel < 16; ++channel) {
    send_controller(out, channel, 120, 0);  // all sound off
    send_controller(out, channel, 123, 0);  // all notes off
    send_controller(out, channel, 121, 0);  // reset all controllers
  }
  snd_seq_drain_output(out->seq);
}

void midi_out_close(MidiOut* out) {
  snd_seq_close(out->seq);
  delete out;
}
