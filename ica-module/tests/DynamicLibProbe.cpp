// The code of a bundle for the loader's tests: one exported function and one exported value.
extern "C" __attribute__((visibility("default"))) int KavrelProbeAnswer() { return 42; }

extern "C" {
__attribute__((visibility("default"))) int kavrelProbeValue = 7;
}
