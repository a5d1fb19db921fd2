/* Preloaded into sanitizer test runs: keeps every shared library loaded until exit.
   The platform layer loads audio and graphics back ends at run time and unloads them
   at shutdown; their still-referenced allocations would then look leaked to the leak
   checker, which runs after the unload. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
