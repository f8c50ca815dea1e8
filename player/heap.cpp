/*
 * Allocates from the runtime heap and ends the program when allocation fails.
 */
#include "player/heap.h"

#include "pc/c_runtime.h"
#include "player/fatal.h"

void* alloc_or_die(uint16_t size) {
    void* block = runtime_allocate(size);
    if (!block) fatal_error("Out of Memory");
    return block;
}
