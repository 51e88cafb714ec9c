#pragma once
// Thread identity as the rest of the program knows it: a 32-bit id per live
// thread (the kernel's thread id) and one constant that stands for "the
// calling thread" wherever a thread value is passed along with a message.
#include <cstdint>

namespace vellamora {

// The calling thread's id; never 0. Cached per thread after the first call.
std::uint32_t CurrentThreadId();

// The same value on every thread: a poster passes it so that whichever
// thread asks for the message by number can take it.
void* CurrentThreadPseudoHandle();

}  // namespace vellamora
