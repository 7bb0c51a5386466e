// Owner of the test targets' precompiled GoogleTest header (kv_test_pch):
// an executable, so that the header is built with the flags of the test
// executables that reuse it.
int main() { return 0; }
