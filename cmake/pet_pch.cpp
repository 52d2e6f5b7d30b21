// The target that compiles the shared precompiled header once; every
// library and test executable reuses its result.
