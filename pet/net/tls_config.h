// The TLS settings of a request: the verified set is built once per process
// from the system's trusted roots, because loading them costs about half a
// second that a one-click request must not pay each time.
#pragma once

#include <QSslConfiguration>

namespace pet::net {

// With `verify` false neither the certificate nor the host name is checked.
QSslConfiguration tls_configuration(bool verify);

}  // namespace pet::net
