// Linked into every fuzz target: undefined behaviour is a finding, not a line in the log, however
// the target is started (the build also stops on it; this adds where it came from).
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
