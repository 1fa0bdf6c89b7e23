// Linked into the programs only in the sanitizer builds (-DZEVU_SANITIZE=ON,
// -DZEVU_FUZZ=ON): LeakSanitizer asks for this list at start. The system's
// font configuration keeps caches it never frees; those are not ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
