// A test library for the Windows end-to-end test that stands in for
// 7-Zip's 7z.dll: it hands every call on to the real library, 7z-real.dll
// beside it, and first does what DIZ_FAKE_7Z says when a process loads it
// (when the stand-in asks for the number of formats): "record" appends the
// process id to the file DIZ_FAKE_7Z_LOG (so a test sees how many
// processes read archives), "crash" makes the process crash, "hang" makes
// it wait for ever; with "refuse" it cannot be loaded at all, but by
// 7z.exe; with "mend" it cannot be used but by 7z.exe, and 150 ms after a
// process loads it, 7z-good.exe beside it takes the place of 7z.exe (a
// 7z.exe that cannot be started at first, and can a moment later).
#include <windows.h>

#include <string>

namespace {

using CreateObjectFunction = HRESULT(WINAPI*)(const GUID*, const GUID*, void**);
using GetNumberOfFormatsFunction = HRESULT(WINAPI*)(UINT32*);
using GetHandlerProperty2Function = HRESULT(WINAPI*)(UINT32, PROPID, PROPVARIANT*);

std::wstring OwnFolder();

HMODULE Real() {
  static HMODULE real = ::LoadLibraryW((OwnFolder() + L"7z-real.dll").c_str());
  return real;
}

template <typename F>
F RealFunction(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(Real(), name)));
}

std::wstring Variable(const wchar_t* name) {
  wchar_t value[4096];
  DWORD n = ::GetEnvironmentVariableW(name, value, 4096);
  return n > 0 && n < 4096 ? std::wstring(value, n) : std::wstring();
}

void Act() {
  const std::wstring what = Variable(L"DIZ_FAKE_7Z");
  if (what == L"crash") *static_cast<volatile int*>(nullptr) = 1;
  if (what == L"hang")
    for (;;) ::Sleep(INFINITE);
  if (what == L"record") {
    HANDLE log = ::CreateFileW(Variable(L"DIZ_FAKE_7Z_LOG").c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    const std::string line = std::to_string(::GetCurrentProcessId()) + "\n";
    DWORD put = 0;
    ::WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
    ::CloseHandle(log);
  }
}

// Whether this process is 7z.exe.
bool InSevenZip() {
  wchar_t path[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n);
  name = name.substr(name.find_last_of(L'\\') + 1);
  return ::lstrcmpiW(name.c_str(), L"7z.exe") == 0;
}

// The folder of this library, with a '\' at its end.
std::wstring OwnFolder() {
  HMODULE self = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnFolder), &self);
  wchar_t path[MAX_PATH];
  std::wstring dir(path, ::GetModuleFileNameW(self, path, MAX_PATH));
  return dir.substr(0, dir.find_last_of(L'\\') + 1);
}

DWORD WINAPI Mend(void*) {
  ::Sleep(150);
  const std::wstring dir = OwnFolder();
  ::MoveFileExW((dir + L"7z-good.exe").c_str(), (dir + L"7z.exe").c_str(), MOVEFILE_REPLACE_EXISTING);
  return 0;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH || InSevenZip()) return TRUE;
  const std::wstring what = Variable(L"DIZ_FAKE_7Z");
  if (what == L"mend") {
    HANDLE thread = ::CreateThread(nullptr, 0, Mend, nullptr, 0, nullptr);
    if (thread != nullptr) ::CloseHandle(thread);
  }
  return what != L"refuse";
}

extern "C" __declspec(dllexport) HRESULT WINAPI GetNumberOfFormats(UINT32* count) {
  if (Variable(L"DIZ_FAKE_7Z") == L"mend" && !InSevenZip()) return E_FAIL;
  Act();
  const HRESULT got = RealFunction<GetNumberOfFormatsFunction>("GetNumberOfFormats")(count);
  // Our programs also see one format more, after the real ones, whose name
  // and class id are null strings, as a library may give them.
  if (got == S_OK && !InSevenZip()) ++*count;
  return got;
}

extern "C" __declspec(dllexport) HRESULT WINAPI GetHandlerProperty2(UINT32 format, PROPID id, PROPVARIANT* value) {
  UINT32 real = 0;
  if (!InSevenZip() && RealFunction<GetNumberOfFormatsFunction>("GetNumberOfFormats")(&real) == S_OK &&
      format == real) {
    value->vt = VT_BSTR;
    value->bstrVal = nullptr;
    return S_OK;
  }
  return RealFunction<GetHandlerProperty2Function>("GetHandlerProperty2")(format, id, value);
}

extern "C" __declspec(dllexport) HRESULT WINAPI CreateObject(const GUID* class_id, const GUID* iid, void** object) {
  return RealFunction<CreateObjectFunction>("CreateObject")(class_id, iid, object);
}
