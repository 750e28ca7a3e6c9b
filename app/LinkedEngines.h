#pragma once
// The outside components this program links in register with the start-up
// component check, each with a probe that creates and releases one
// instance, so the check reports only what is really missing or broken.
void RegisterLinkedEngines();
