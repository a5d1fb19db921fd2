/* Checks, under Wine, the Windows GLib that FluidSynth is built on, through what the
   synthesizer takes from it: threads, mutexes and conditions, the monotonic clock and
   reading a file by a UTF-8 name (FluidSynth opens the SoundFont with GLib's stdio).
   Usage: glib_check SOUNDFONT SCRATCH_FOLDER
   Prints "glib check: ok" and exits 0, or names the first fault and exits 1. */
#include <glib.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <string.h>

enum { kWorkers = 4, kRounds = 20000 };

typedef struct {
  GMutex lock;
  GCond done;
  int count;
  int finished;
} Shared;

static gpointer work(gpointer data) {
  Shared* s = data;
  for (int i = 0; i < kRounds; ++i) {
    g_mutex_lock(&s->lock);
    ++s->count;
    g_mutex_unlock(&s->lock);
  }
  g_mutex_lock(&s->lock);
  ++s->finished;
  g_cond_signal(&s->done);
  g_mutex_unlock(&s->lock);
  return data;
}

static int fail(const char* what) {
  printf("glib check: %s\n", what);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: glib_check SOUNDFONT SCRATCH_FOLDER");

  Shared s;
  memset(&s, 0, sizeof s);
  g_mutex_init(&s.lock);
  g_cond_init(&s.done);
  GThread* threads[kWorkers];
  for (int i = 0; i < kWorkers; ++i) threads[i] = g_thread_new("worker", work, &s);
  g_mutex_lock(&s.lock);
  gint64 until = g_get_monotonic_time() + 30 * G_TIME_SPAN_SECOND;
  while (s.finished < kWorkers)
    if (!g_cond_wait_until(&s.done, &s.lock, until)) break;
  g_mutex_unlock(&s.lock);
  if (s.finished != kWorkers) return fail("the worker threads did not finish");
  for (int i = 0; i < kWorkers; ++i)
    if (g_thread_join(threads[i]) != &s) return fail("a thread returned the wrong value");
  if (s.count != kWorkers * kRounds) return fail("the mutex let counts be lost");

  gint64 t0 = g_get_monotonic_time();
  g_usleep(20000);
  if (g_get_monotonic_time() - t0 < 15000) return fail("the monotonic clock did not advance");

  /* The SoundFont header: RIFF, a size, then the sfbk form. */
  gchar* data = NULL;
  gsize size = 0;
  if (!g_file_get_contents(argv[1], &data, &size, NULL)) return fail("the SoundFont could not be read");
  int riff = size > 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "sfbk", 4) == 0;
  g_free(data);
  if (!riff) return fail("the SoundFont read back is not a SoundFont");

  /* A name with Turkish letters, written and read back through the stdio wrappers. */
  gchar* name = g_build_filename(argv[2], "Korvan \xC5\x9E\xC3\xB6len.txt", NULL);
  FILE* out = g_fopen(name, "wb");
  if (!out) return fail("a file with a non-ASCII name could not be created");
  fputs("\xC3\xA7\xC4\xB1", out);
  fclose(out);
  gchar* back = NULL;
  int same =
      g_file_get_contents(name, &back, &size, NULL) && size == 4 && memcmp(back, "\xC3\xA7\xC4\xB1", 4) == 0;
  g_free(back);
  g_remove(name);
  g_free(name);
  if (!same) return fail("a file with a non-ASCII name did not read back");

  printf("glib check: ok\n");
  return 0;
}
