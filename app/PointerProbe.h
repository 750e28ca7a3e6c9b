#pragma once
// A probe for desk tests of the running program: with KAVO_POINTER_PROBE
// naming a file, every pointer motion the window system delivers to one of
// the program's windows writes there which control a click at that point
// would reach, as Qt routes a press (the window the X server chose, then the
// topmost child that takes mouse input). A test moves the pointer through
// the controls the accessibility tree lists and reads whether each one is
// the control reached, or is covered by another.
namespace kavo::app {

// Installs the probe when the environment names a file; does nothing else.
void InstallPointerProbeFromEnvironment();

}  // namespace kavo::app
