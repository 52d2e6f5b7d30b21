// Plaintext API keys of the `chat` group and the credential store. A key
// typed into the program lives only in memory and in the credential store;
// a key that an older version wrote into the file moves into the store and
// leaves the file only once it is stored there, so it is never lost while
// the store is missing or refuses it.
#pragma once

#include <string>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/config/credential_store.h"

namespace pet::config {

using pet::json::Json;

// Moves every non-blank plaintext key of `data.chat` (each provider's
// `api_key` and `vision_api_key`, and the web search `api_key`) into the
// credential store under its reference (trimmed; when empty the default
// "provider/<id>", "provider/<id>/vision" or "websearch/api", which is then
// written into the group). Once the store holds a value under the
// reference (an existing one is never overwritten) the plaintext leaves
// memory; otherwise it stays. Returns the references whose key stayed.
std::vector<std::string> move_plaintext_keys_to_store(Json& data, CredentialStore& store);

// For a payload about to be written, already redacted: puts back each
// plaintext key that the file on `disk` holds and the credential store does
// not hold yet (storing it now when the store can), unless memory
// (`local`) holds another value for it or the payload no longer has its
// provider. Returns the references whose key stays in the file.
std::vector<std::string> keep_unstored_plaintext_keys(Json& payload, const Json& disk,
                                                      const Json& local, CredentialStore& store);

}  // namespace pet::config
