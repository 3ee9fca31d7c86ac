// Identifiers of the hyperlink tests' own resources; far from the program's own numbers.
#ifndef QUILLMOOR_TESTS_ABOUT_LINK_TEST_IDS_H
#define QUILLMOOR_TESTS_ABOUT_LINK_TEST_IDS_H

#define IDD_LINK_TEST       4000
#define IDC_LINK_OWNER      4001
#define IDC_LINK_STRING     4002    // a string with this number exists
#define IDC_LINK_WINDOW     4003
#define IDC_LINK_EMPTY      4004
#define IDC_LINK_NOPREFIX   4005
#define IDC_LINK_ICON       4006    // a string with this number exists
#define IDC_LINK_SIMPLE     4007
#define IDC_PLAIN           4008

// The help program's hand, as the link looks for it.
#define IDC_TEST_HAND       106
#define TEST_HAND_HOTSPOT_X 9
#define TEST_HAND_HOTSPOT_Y 2

#endif
