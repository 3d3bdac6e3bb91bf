#pragma once
// Member names come from the archive and are not to be trusted.

// True when the name places its file inside the current directory: it does
// not start at a root (`/` or `\`), names no drive (`X:`) and has no `..`
// component. `/` and `\` both separate components.
bool NameStaysInside(const char* name);
