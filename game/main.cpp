// The program's entry; the start-up itself lives in the application object.
int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    return 0;
}
