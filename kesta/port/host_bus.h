#pragma once
// A bus and clock made of the call table a host hands in through the
// extension API.

#include "kesta/kesta_ext.h"
#include "port/port_backend.h"

namespace kesta::port {

// The table must have read8 and write8; the caller checks this.
Backend make_host_backend(const KestaBusOps& ops, void* context);

}  // namespace kesta::port
