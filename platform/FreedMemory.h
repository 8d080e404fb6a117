// Gives the memory the program has freed back to the system. The C library
// keeps freed blocks for later allocations, and after large texts (a page's
// thousands of rows) those stay counted as the program's own for good.
#pragma once

void ReturnFreedMemory();
