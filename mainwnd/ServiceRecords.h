// ServiceRecords: the Win32 services of one enumeration, in the manager's order, gathered from
// as many calls as the manager needs. The records and the strings they point to belong to this
// object; row i of the services list is record i.
//
//   ServiceRecords services;
//   DWORD dwError = services.Enumerate(hManager);   // ERROR_SUCCESS or the reason
//   for (size_t i = 0; i < services.Count(); ++i) list.AddString(services[i].lpDisplayName);
//
// Managers differ in how they hand the records out. Windows gives at most 256 KB a call and
// moves the resume handle past what it wrote. Wine gives everything or nothing: on a block too
// small it says ERROR_MORE_DATA (or ERROR_INSUFFICIENT_BUFFER, when only the ANSI copy did not
// fit) and reports a count of records it did not write, and never moves the resume handle.
// Records are therefore taken only from a call that succeeded or moved the resume handle.
#ifndef QUILLMOOR_MAINWND_SERVICERECORDS_H
#define QUILLMOOR_MAINWND_SERVICERECORDS_H

#include <windows.h>

#include <vector>

class ServiceRecords {
public:
    // Replaces the records with a new enumeration of hManager's Win32 services. On failure
    // there are none and the result is the error to report.
    DWORD Enumerate(SC_HANDLE hManager);
    void Clear();

    size_t Count() const { return m_records.size(); }
    bool IsEmpty() const { return m_records.empty(); }
    // The first record, or nullptr when there are none.
    ENUM_SERVICE_STATUSA* Data() { return m_records.empty() ? nullptr : m_records.data(); }
    const ENUM_SERVICE_STATUSA& operator[](size_t i) const { return m_records[i]; }

    // Calls that make no progress before the enumeration gives up: each asks with a larger
    // block than the one before, so this many allow for services added while we ask.
    static const int kMaxTriesWithoutProgress = 6;

private:
    // Copies the strings of count records of one call's block.
    void Take(const ENUM_SERVICE_STATUSA* pBlock, DWORD count);

    std::vector<ENUM_SERVICE_STATUSA> m_records;
    // Every record's service name and display name, NUL-terminated, one after the other.
    std::vector<char> m_strings;
};

#endif
