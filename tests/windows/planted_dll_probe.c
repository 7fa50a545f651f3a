/* Loads winhttp.dll and bcrypt.dll by name with the system's standard
 * search, which looks in the program's own folder first: what an
 * executable importing them gets. The planted-DLL tests run it beside
 * their decoys to show that those would be taken. Exits 0 when both
 * loaded. */
#include <windows.h>

int main(void) { return LoadLibraryW(L"winhttp.dll") && LoadLibraryW(L"bcrypt.dll") ? 0 : 1; }
