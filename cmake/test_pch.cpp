// Owns the precompiled header that the Qt test programs of a folder reuse (cmake/BuildSpeed.cmake).
int main() {
    return 0;
}
