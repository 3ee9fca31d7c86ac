// ServiceRecords: the Win32 services of one enumeration, in the manager's order, gathered from
// as many calls as the manager needs. Row i of the services list is record i.
//
//   ServiceRecords services;
//   DWORD dwError = services.Enumerate(hManager);   // ERROR_SUCCESS or the reason
//   for (size_t i = 0; i < services.Count(); ++i) list.AddString(services[i].lpDisplayName);
//   OpenServiceW(hManager, services.KeyName(i), access);
//
// The manager is asked in Unicode, the one source of the records. The records themselves are
// ANSI, converted through the code page for the list and the fields; beside each the key name
// is kept as the manager gave it. A service is opened by that name only: a name outside the
// code page comes out of the conversion as '?' or as a look-alike, which may be another
// service's name.
//
// Managers differ in how they hand the records out. Windows gives at most 256 KB a call and
// moves the resume handle past what it wrote. Wine gives everything that fits into the block
// and never moves the resume handle, so what it wrote would come again from the start (and
// its ANSI call even counts records it did not write). Records are therefore taken only from a
// call that succeeded or moved the resume handle.
//
// Every size the manager names is held to what a service record set can be (kMaxBytes), and
// all memory is taken without throwing: a size past that, or a heap that says no, ends the
// enumeration with ERROR_NOT_ENOUGH_MEMORY and no records.
#ifndef QUILLMOOR_MAINWND_SERVICERECORDS_H
#define QUILLMOOR_MAINWND_SERVICERECORDS_H

#include "mainwnd/PodArray.h"

#include <windows.h>

class ServiceRecords {
public:
    // Replaces the records with a new enumeration of hManager's Win32 services. On failure
    // there are none and the result is the error to report.
    DWORD Enumerate(SC_HANDLE hManager);
    void Clear();

    size_t Count() const { return m_records.Size(); }
    bool IsEmpty() const { return m_records.IsEmpty(); }
    // The first record, or nullptr when there are none.
    ENUM_SERVICE_STATUSA* Data() { return m_records.IsEmpty() ? nullptr : m_records.Data(); }
    const ENUM_SERVICE_STATUSA& operator[](size_t i) const { return m_records[i]; }
    // Record i's key name as the manager has it: the name to open the service by.
    LPCWSTR KeyName(size_t i) const { return m_wideNames.Data() + m_wideOffsets[i].key; }
    LPCWSTR DisplayName(size_t i) const { return m_wideNames.Data() + m_wideOffsets[i].display; }
    // What row i of the services list shows: the display name, or the key name where the
    // display name shows nothing (empty, or only blanks), so that no row is blank.
    LPCWSTR RowText(size_t i) const;
    // The bytes of all display names with their terminators, as a Unicode list box stores them.
    size_t DisplayNameBytes() const { return m_nDisplayBytes; }

    // Calls that make no progress before the enumeration gives up: each asks with a larger
    // block than the one before, so this many allow for services added while we ask.
    static const int kMaxTriesWithoutProgress = 6;
    // Calls in all: 256 KB a call makes a gigabyte of records, more than any machine has; a
    // manager that still says "more" is not coming to an end.
    static const int kMaxCalls = 4096;
    // The most bytes one block, and each of the arrays the records are kept in, may take. A
    // Windows service has a key name and a display name of at most 256 characters, so its
    // wide record takes at most about 1 KB: this is room for 60,000 services with the longest
    // names (machines have hundreds to a few thousand), and what a 32-bit process can still
    // spare two or three times over. Any size beyond it comes from a manager that is wrong.
    static const DWORD kMaxBytes = 64 * 1024 * 1024;

private:
    // Converts and keeps the strings of count records of one call's block; false when there
    // is no room for them.
    bool Take(const ENUM_SERVICE_STATUSW* pBlock, DWORD count);

    PodArray<ENUM_SERVICE_STATUSA> m_records{kMaxBytes};
    // Every record's service name and display name in the ANSI code page, one after the other.
    PodArray<char> m_strings{kMaxBytes};
    // Every record's key name and display name as the manager gave them, and where they start.
    struct WideOffsets {
        size_t key;
        size_t display;
    };
    PodArray<wchar_t> m_wideNames{kMaxBytes};
    PodArray<WideOffsets> m_wideOffsets{kMaxBytes};
    size_t m_nDisplayBytes = 0;
};

#endif
