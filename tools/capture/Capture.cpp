// Placeholder until the capture program is written.
int main() { return 0; }
