// The plan of a sweep: every point with the files its run uses and their digests, as fixed
// when the sweep starts. It is kept in the output directory (sweep.plan, sweep/PlanFile.h), so
// that "collect" and a Slurm task on another node work from exactly what the sweep planned.
#pragma once

#include "sweep/PointDescription.h"
#include "sweep/SweepPoints.h"

#include <string>
#include <vector>

struct PlannedPoint : PointDescription {
    std::string program;             // absolute
    std::vector<std::string> inputs; // absolute, each linked into the run's folder
};

struct SweepPlan {
    std::string outputDirectory;    // absolute
    std::string simulatorDirectory; // absolute; first on the runs' PATH
    std::vector<PlannedPoint> points;

    std::string RunDirectory(const PlannedPoint& point) const {
        return outputDirectory + "/" + point.id;
    }
};

// Locates each point's files and takes their digests, each distinct file read once.
SweepPlan MakePlan(const std::vector<SweepPoint>& points, const std::string& outputDirectory,
                   const std::string& simulatorDirectory, const std::string& workloadDirectory,
                   const std::string& inputSet);

// The digest of a point's inputs as a whole: each input's name and content digest.
std::string InputsSha256(const std::vector<std::string>& inputs);
