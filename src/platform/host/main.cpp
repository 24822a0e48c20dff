// The fwx executable: builds the PC model from the environment and runs the program on it.
int main() {
    return 0;
}
