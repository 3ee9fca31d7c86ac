// The product's stand-ins for the C++ runtime's error paths, linked only into the product
// executable of a product tree (the tests keep the runtime's own; see CMakeLists.txt).
//
// The product is built without exceptions. The standard library still reports a string grown
// past its limit or an exhausted heap by throwing, and with nothing to catch that it ends in
// our terminate handler, which ends the process. These definitions end it at once instead, so
// the library's exception machinery, its unwinder and the second string implementation its
// exception classes carry stay out of the executable (about 60 KB of the 32-bit one).
//
// When the link says that one of the std::__throw_ functions below is defined twice, the
// program has come to call another one of them (the library's object with all of them was
// pulled in for it): add that one here.
#include <windows.h>

#include <cstdlib>
#include <new>
#include <string>

namespace {

// The exit code of abort(), which is what the runtime would have come to.
[[noreturn]] void EndProcess()
{
    ::ExitProcess(3);
}

} // namespace

namespace std {

void __throw_bad_alloc() { EndProcess(); }
void __throw_bad_array_new_length() { EndProcess(); }
void __throw_length_error(const char*) { EndProcess(); }
void __throw_logic_error(const char*) { EndProcess(); }
void __throw_out_of_range_fmt(const char*, ...) { EndProcess(); }

} // namespace std

// The runtime's operator new throws std::bad_alloc; running out of memory ends the process
// here as it would through terminate. The nothrow forms keep returning null.
void* operator new(std::size_t size)
{
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    EndProcess();
}

void* operator new[](std::size_t size)
{
    return ::operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size != 0 ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size != 0 ? size : 1);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// The library's std::string and std::wstring come as two whole objects of over 30 KB each,
// built with exceptions. Instantiated here instead, only the members the program calls are
// kept, and they are built like the rest of the program.
template class std::basic_string<char>;
template class std::basic_string<wchar_t>;
