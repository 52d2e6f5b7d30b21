// Plaintext API keys of the `chat` group and the credential store. A key
// typed into the program lives only in memory and in the credential store;
// a key that an older version wrote into the file moves into the store and
// leaves the file only once it is stored there, so it is never lost while
// the store is missing or refuses it.
#pragma once

#include <set>
#include <string>
#include <utility>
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

// The plaintext keys that the credential store holds, as (reference, key)
// pairs: what a save learnt from the store before taking the directory lock.
using StoredKeys = std::set<std::pair<std::string, std::string>>;

// For a payload about to be written, already redacted: each plaintext key
// that the file on `disk` holds must stay in the file unless the credential
// store holds it, or memory (`local`) holds another value for it, or the
// payload no longer has its provider. This asks the store about those keys,
// storing each one it does not hold yet when it can, and returns the ones
// it holds. The store may run a nested event loop for seconds: call this
// before the directory lock is taken, never while it is held.
StoredKeys store_plaintext_keys_for_save(Json payload, const Json& disk, const Json& local,
                                         CredentialStore& store);

// Under the directory lock, without calling the store: puts back into the
// payload each such key that `stored` does not hold. A key the file gained
// after the store was asked is not among them and stays in the file until
// a later save. Returns the references whose key stays in the file.
std::vector<std::string> keep_unstored_plaintext_keys(Json& payload, const Json& disk,
                                                      const Json& local, const StoredKeys& stored);

}  // namespace pet::config
