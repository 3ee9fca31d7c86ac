// Thousands of services in the real service control manager, for the end-to-end test and the
// benchmark of "Go!!!" against a large machine. A set is registered by a fixed naming scheme
// and stays in its prefix: a later run creates only what is missing. The services start on
// demand, point to a program that does not exist and are never started.
//
// A set takes tens of seconds to register and slows every enumeration after it, so each one
// lives in a Wine prefix of its own (build/wine-many/<set id>), never in the shared test prefix.
//
//   const e2e::ServiceSet* set = e2e::FindServiceSet("past-1m");
//   unsigned created = 0;
//   ASSERT_EQ(e2e::RegisterMissing(*set, created), (DWORD)ERROR_SUCCESS);
#ifndef QUILLMOOR_TESTS_E2E_MANYSERVICES_H
#define QUILLMOOR_TESTS_E2E_MANYSERVICES_H

#include "tests/e2e/ServiceFixture.h"

#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

struct ServiceSet {
    const char* id;             // its prefix's directory name under build/wine-many
    const char* namePrefix;     // service i is namePrefix + four digits
    unsigned count;
    unsigned displayLength;     // characters of every display name
    // What the machine's records must add up to for the set to show what it is for, with
    // the prefix's own services counted: more than ansiAbove bytes of ANSI records and, when
    // wideAtMost is not 0, at most that many bytes of wide ones.
    size_t ansiAbove;
    size_t wideAtMost;
};

// The sets by id ("past-256k", "past-1m"); nullptr for an unknown id.
const ServiceSet* FindServiceSet(const std::string& id);
// The set named by the environment variable QM_MANY_SERVICES, which the test runner sets only
// together with the set's own prefix; nullptr when it is not set or unknown.
const ServiceSet* ServiceSetFromEnvironment();

std::string ServiceName(const ServiceSet& set, unsigned index);
std::string DisplayName(const ServiceSet& set, unsigned index);

// Creates the services of the set that the machine does not have, and gives back its display
// name to one whose display name differs. ERROR_SUCCESS or the first error; created counts the
// services made.
DWORD RegisterMissing(const ServiceSet& set, unsigned& created);

// What EnumServicesStatus needs for these records: ANSI records with their text, and wide ones.
struct RecordBytes {
    size_t ansi = 0;
    size_t wide = 0;
};
RecordBytes BytesOf(const std::vector<MachineService>& services);

} // namespace e2e

#endif
