// Posts a sale, tries a receipt into an account that was never opened, and checks the audit chain
// they leave; prints what happened and returns the process's exit status.
#pragma once

#if defined(_WIN32) || !defined(EMBED_LEDGER_SHARED)
#define EMBED_LEDGER_API
#else
#define EMBED_LEDGER_API __attribute__((visibility("default")))
#endif

EMBED_LEDGER_API int embed_ledger();
