#include "extras/font_change.h"

FontChangeBroadcast& FontChangeBroadcast::instance() {
    static FontChangeBroadcast broadcast;
    return broadcast;
}
