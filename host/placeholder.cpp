namespace inkmere::host { int placeholder() { return 0; } }
