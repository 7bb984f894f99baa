// UNFINISHED: the connection through the share-object engine is wired in as
// soon as the engine library is in the tree. Until then no link is made and
// start() reports the failed connection.
#include <clientcore/ServerLink.h>

namespace clientcore {

std::unique_ptr<ServerLink> makeEngineLink() { return nullptr; }

}  // namespace clientcore
