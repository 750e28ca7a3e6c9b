#pragma once
// How often the calling thread has slept and been woken (its voluntary
// context switches); 0 when the system does not say.
namespace kavo {

long ThreadWakeUps();

}  // namespace kavo
