// The TLS library's diagnostics, in the debug log.
#pragma once

/// Has the shape of the library's debug callback, but is not registered with it.
void my_debug(void* context, int level, const char* file, int line, const char* text);
/// Logs the name of every cipher suite.
void mbedtls_ssl_ciphersuite_dump();
