#pragma once

namespace flashwell {

// Gives the calling thread the highest scheduling priority this process may
// take without privileges it lacks (the lowest nice value it is allowed);
// leaves it as it is when none higher is allowed.
void raise_thread_priority();

}  // namespace flashwell
