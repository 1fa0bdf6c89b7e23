// Linked into the programs only in the sanitizer builds (-DZEVU_SANITIZE=ON,
// -DZEVU_FUZZ=ON): LeakSanitizer asks for this list at start. The system's
// font configuration keeps caches it never frees; those are not ours. The
// stand-in head end is never destroyed on purpose (a worker may still be
// inside it at exit), so what an unloaded copy held is left behind.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:netsim::Simulation\n"
           "leak:libnetdll\n";
}
