/* Another program, from another folder, that takes first the names the
 * application's guard and locks use, as any program could: the machine's
 * mutex and pipe (answering the guard's handshake line to every client),
 * this account's lock and its hand-off pipe (keeping whatever a client sends,
 * in a file). Built with mingw-w64 by the Wine test.
 *   windows_squatter squat MACHINE USER FILE [owned]  -> "squatting", then serves until killed
 * With "owned", this account's lock is made owned by the account's own SID, as
 * a copy of the application makes it. */
#include <windows.h>
#include <sddl.h>
#include <stdio.h>
#include <wchar.h>

static const char hello[] = "quelbor_dns-connection 1\n";

struct served {
    wchar_t pipe[300];
    const wchar_t* file; /* NULL: answer the handshake; else keep what comes */
    HANDLE first;
};

static HANDLE makePipe(const wchar_t* name) {
    return CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                            PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, NULL);
}

static DWORD WINAPI serve(LPVOID arg) {
    struct served* s = arg;
    HANDLE pipe = s->first;
    for (;;) {
        if (pipe == INVALID_HANDLE_VALUE)
            pipe = makePipe(s->pipe);
        if (pipe == INVALID_HANDLE_VALUE)
            return 1;
        if (ConnectNamedPipe(pipe, NULL) || GetLastError() == ERROR_PIPE_CONNECTED) {
            DWORD n = 0;
            if (!s->file) {
                WriteFile(pipe, hello, sizeof hello - 1, &n, NULL);
                FlushFileBuffers(pipe);
                char c;
                ReadFile(pipe, &c, 1, &n, NULL); /* until the client closes */
            } else {
                char buffer[4096];
                HANDLE f =
                    CreateFileW(s->file, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, 0, NULL);
                while (ReadFile(pipe, buffer, sizeof buffer, &n, NULL) && n > 0) {
                    DWORD put = 0;
                    WriteFile(f, buffer, n, &put, NULL);
                }
                CloseHandle(f);
            }
        }
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
        pipe = INVALID_HANDLE_VALUE;
    }
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 5 || wcscmp(argv[1], L"squat") != 0)
        return 2;
    wchar_t name[300];
    struct served machine = {{0}, NULL, INVALID_HANDLE_VALUE}, user = {{0}, argv[4], INVALID_HANDLE_VALUE};
    swprintf(name, 300, L"Global\\%ls", argv[2]);
    if (!CreateMutexW(NULL, FALSE, name) || GetLastError() == ERROR_ALREADY_EXISTS)
        return 3;
    SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, FALSE};
    if (argc >= 6 && wcscmp(argv[5], L"owned") == 0) {
        HANDLE token = NULL;
        BYTE user[512];
        DWORD size = sizeof user;
        LPWSTR sid = NULL;
        wchar_t sddl[400];
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) ||
            !GetTokenInformation(token, TokenUser, user, size, &size) ||
            !ConvertSidToStringSidW(((TOKEN_USER*)user)->User.Sid, &sid))
            return 6;
        swprintf(sddl, 400, L"O:%lsD:(A;;GA;;;WD)", sid);
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                  &sa.lpSecurityDescriptor, NULL))
            return 7;
    }
    swprintf(name, 300, L"Local\\%ls", argv[3]);
    if (!CreateMutexW(&sa, FALSE, name) || GetLastError() == ERROR_ALREADY_EXISTS)
        return 4;
    swprintf(machine.pipe, 300, L"\\\\.\\pipe\\%ls", argv[2]);
    swprintf(user.pipe, 300, L"\\\\.\\pipe\\%ls", argv[3]);
    machine.first = makePipe(machine.pipe);
    user.first = makePipe(user.pipe);
    if (machine.first == INVALID_HANDLE_VALUE || user.first == INVALID_HANDLE_VALUE)
        return 5;
    CreateThread(NULL, 0, serve, &machine, 0, NULL);
    CreateThread(NULL, 0, serve, &user, 0, NULL);
    printf("squatting\n");
    fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
