// The parent project's own library.
int parentValue() {
    return 42;
}
