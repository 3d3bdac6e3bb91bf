// How a host other than Windows keys member names: under every code page a
// Windows extractor may read them in, since it cannot ask the system that
// will. Apart from host_posix.cpp so that the in-memory host of the tests
// keys names the same way.

#include "code_page_key.h"
#include "host.h"

namespace archive_host {

std::size_t HostNameFoldings() {
    return archive::EveryCodePage.Count;
}

unsigned HostFoldingCodePage(std::size_t folding) {
    return archive::EveryCodePage.CodePage(folding);
}

std::u16string HostNameKey(std::size_t folding, std::string_view name) {
    return archive::EveryCodePage.Key(folding, name);
}

} // namespace archive_host
