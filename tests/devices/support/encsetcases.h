#pragma once

// The encoder and chassis windows' Sets that the read-back tests make fail:
// per device type a number edit, the Apply of its page and the block that
// Apply sends first.

namespace encsetcases {

struct Case {
    const char *type;
    const char *edit;   // a number edit on the page of `apply`
    const char *apply;  // that page's Apply
    const char *block;  // the block that Apply sends first
};

inline constexpr Case kCases[] = {
    {"Enc", "Edit2", "BitBtn5", "Enc"},
    {"HDEnc", "Edit2", "BitBtn5", "HDEncParam"},
    {"HDEnc4", "Edit35", "BitBtn8", "HDEnc4EncParam"},
    {"MultiEnc", "Slot2APMTPID", "BitBtn5", "MultiEncParam"},
    {"Vek", "Slot2APMTPID", "BitBtn5", "VekParam"},
};

} // namespace encsetcases
