// A library with one entry point, for the loader tests.
extern "C" __declspec(dllexport) int DepProbeValue() { return 42; }
