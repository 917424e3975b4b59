// The house-ad preloader that the loading scene keeps for the process: asks the house-ad
// record to request its configuration for a placement tag. Field-less; game thread only.
#pragma once

#include <string>

#include "stage.h"

class QvInterUtils : public stage::Ref {
public:
    static QvInterUtils* create();
    bool init() { return true; }
    // Starts the house-ad configuration request for `tag` ("qvInter").
    void preload(const std::string& tag);
};
