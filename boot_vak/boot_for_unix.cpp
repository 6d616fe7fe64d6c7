// Launcher: not yet written.
int main()
{
    return 1;
}
