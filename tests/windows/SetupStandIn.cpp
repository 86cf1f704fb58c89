// A stand-in for a downloaded setup program: it leaves "ran.txt" beside itself, so a test can
// see that the shell started it.
#include <windows.h>

#include <string>

int main()
{
    wchar_t self[MAX_PATH] {};
    const auto length = GetModuleFileNameW (nullptr, self, MAX_PATH);

    if (length == 0 || length >= MAX_PATH)
        return 1;

    std::wstring mark (self, length);
    mark = mark.substr (0, mark.find_last_of (L'\\') + 1) + L"ran.txt";

    const auto file = CreateFileW (mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (file == INVALID_HANDLE_VALUE)
        return 1;

    DWORD written = 0;
    const bool ok = WriteFile (file, "ran", 3, &written, nullptr) != 0 && written == 3;
    CloseHandle (file);
    return ok ? 0 : 1;
}
