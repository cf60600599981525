++ 198
{err}updates for this release are withdrawn
