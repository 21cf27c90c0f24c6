// The inventory's slot table and the inventory screen's page.
#include "scene/inventory.h"

std::array<InventorySlot, kInventorySlotCount> InventorySlots;
InventoryScreenStateData InventoryScreenState;
