// The addresses of the maker's sites and of the one outside archive that the
// file layer treats specially, kept in one table.  The defaults are
// placeholders under the reserved domain "invalid" until the real addresses
// are known; tests point an entry at a local server with site_setaddress.
#pragma once

enum class site_id : int {
    web,       // the maker's web site (the "ZANTO" alias of a location)
    packages,  // the default download site of `net`
    updates,   // the default update site
    search,    // the search engine of web searches
    news,      // the news document
    journal,   // the journal archive (when S_QJ is empty)
    bulletin,  // the bulletin archive (when S_KRB is empty)
    archive,   // the outside software archive whose receive errors are retried
    count_
};

// The address of the entry (never null).
const char* site_address(site_id id);
// Replaces the address of the entry; a null text restores the default.
void site_setaddress(site_id id, const char* address);
// True when url begins with the address of the entry (an empty address
// matches nothing).
bool site_urlat(site_id id, const char* url);
