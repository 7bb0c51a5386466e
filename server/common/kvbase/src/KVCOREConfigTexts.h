/*
 * Holds the comment blocks that explain the configuration file's settings, and the lines
 * KvConfiguration::Upgrade adds to them. The upgrade looks for a block as an older file has it, so
 * a new setting is described in a separate line that a step appends, not by editing the block.
 * Tabs and line breaks are part of the text sought. They also show the nesting: blocks for
 * elements inside sch are indented one tab deeper than those directly under configuration.
 */
#pragma once

// The help comments of the configuration file. The upgrade finds a comment by
// its whole text, so the texts it looks for must never change; the file
// header is not one of them and names the folders of this platform.

inline constexpr const char* kKvHelpHeader =
    "\n"
    "\t\t==============================\n"
    "\t\t Vudurorir configuration file\n"
    "\t\t==============================\n"
    "\n"
    "\t\tEach Vudurorir executable try to find the configuration file in the following order:\n"
    "\t\t    1- In the '$XDG_CONFIG_HOME/Quillon/Vudurorir' directory ('~/.config/Quillon/Vudurorir' when\n"
    "\t\t       XDG_CONFIG_HOME is not set).\n"
    "\t\t    2- In the '<first directory of $XDG_CONFIG_DIRS>/Quillon/Vudurorir' directory\n"
    "\t\t       ('/etc/xdg/Quillon/Vudurorir' when XDG_CONFIG_DIRS is not set).\n"
    "\t\t    3- In the same directory as itself.\n"
    "\t\tOnly the first file found is read. When there is none, the executable writes this default file\n"
    "\t\tin its own directory, or in the first one when its own directory cannot be written.\n"
    "\t";

// The step from version 5 looks for exactly this text under configuration and adds
// kKvHelpWildcardNote to it, so the note must not be written in here.
inline constexpr const char* kKvHelpEngine =
    "\n"
    "\t\t============================\n"
    "\t\t Scheduling Engine settings\n"
    "\t\t============================\n"
    "\n"
    "\t\tuseaveragesetup:            Enables use of past setup times to approximate\n"
    "\t\t                            setup times for delivery schedules.\n"
    "\t\tfixeddurationautofeedback:  Enables time remaining approximation for fixed duration MOSteps.\n"
    "\t";

// Looked for twice by the upgrade: alone in the step from version 1, which adds
// kKvHelpMachinesLine, and joined with that line in the step from version 5, which adds
// kKvHelpMosLine. Editing it would break both matches.
inline constexpr const char* kKvHelpMoStepChoiceLog =
    "\n"
    "\t\t\t====================================================================================\n"
    "\t\t\t mostepchoicelog:    Logs MOSteps choices informations to the MOStepChoice.log file\n"
    "\t\t\t====================================================================================\n"
    "\n"
    "\t\t\tchoicesonly:        Show only MOSteps choices (CHX).\n"
    "\n"
    "\t\t\tteams:              Enables log of selected teams/resources for each MOStep.\n"
    "\n"
    "\t\t\ttppfilteredout:     Enables log of MOSteps that have not been considered because.\n"
    "\t\t\t                    they are too far in the future (more than 2*SCH_PeriodToCompMOS).\n"
    "\n"
    "\t\t\tmosteps:            List of MOSteps to log (comma separated list).\n"
    "\t\t";

// The step from version 2 looks for this text under sch and adds the lines for machines, employees
// and tools, matching the three elements it creates in rscchoicelog. Those settings are therefore
// left out of this list.
inline constexpr const char* kKvHelpRscChoiceLog =
    "\n"
    "\t\t\t====================================================================================\n"
    "\t\t\t rscchoicelog:       Logs resource choice informations to the RscChoice.log file\n"
    "\t\t\t====================================================================================\n"
    "\n"
    "\t\t\tdeliveryschedule:   Enables log for delivery schedules.\n"
    "\t\t\tcompleteschedule:   Enables log for complete schedules.\n"
    "\t\t\tdevmode:            Enables log of information relevant to a developer.\n"
    "\n"
    "\t\t\tmachine:            Machine selection info.\n"
    "\t\t\temployee:           Employee selection info.\n"
    "\t\t\ttool:               Tool selection info.\n"
    "\t\t\tworkteam:           Created/selected work team info.\n"
    "\t\t\tresourcelist:       Choosable resource list creation info (AWT, REP).\n"
    "\n"
    "\t\t\tmos:                List of MOs to log (comma separated list).\n"
    "\t\t\tmosteps:            List of MOSteps to log (comma separated list).\n"
    "\t\t\thorizons:           List of horizons to log (comma separated list or range)\n"
    "\t\t\t                    e.g. 1,7,9-12\n"
    "\t\t";

// Upgrade neither looks for this text nor adds it, unlike the block for the old batching log.
inline constexpr const char* kKvHelpNewBatchingLog =
    "\n"
    "\t\t\t============================================================================\n"
    "\t\t\t newbatchinglog: Logs new batching informations to the NBTBatching.log file\n"
    "\t\t\t                 (SCH_BatchingOptimization must be > 0).\n"
    "\t\t\t============================================================================\n"
    "\t\t";

inline constexpr const char* kKvHelpRecommendation =
    "\n"
    "\t\t================================\n"
    "\t\t Recommendation Engine settings\n"
    "\t\t================================\n"
    "\n"
    "\t\tignorenodefaultprocess: Do not generate warnings for items without default process.\n"
    "\t\tlogtoscreen:            Logs rcm informations to the screen.\n"
    "\t\tlogtofile:              Logs rcm informations to the rcm log file (<dbname>_RCM.log).\n"
    "\t";

inline constexpr const char* kKvHelpGantt =
    "\n"
    "\t\t=================================\n"
    "\t\t Gantt chart generation settings\n"
    "\t\t=================================\n"
    "\n"
    "\t\tdir:                    Default gantt files directory.\n"
    "\t\tdebug:                  Displays data and timing informations during generation.\n"
    "\t";

// The step from version 3 puts this text into sch as a new comment before it adds the
// oldbatchinglog element. The settings listed are the children that step creates: mos, mosteps and
// horizons, each set to ALL.
inline constexpr const char* kKvHelpOldBatchingLog =
    "\n"
    "\t\t\t============================================================================\n"
    "\t\t\t oldBatchinglog: Logs old batching informations to the OldBatching.log file\n"
    "\t\t\t                 (SCH_BatchingOptimization must be = 0).\n"
    "\t\t\t============================================================================\n"
    "\n"
    "\t\t\tmos:                List of MOs to log (comma separated list).\n"
    "\t\t\tmosteps:            List of MOSteps to log (comma separated list).\n"
    "\t\t\thorizons:           List of horizons to log (comma separated list or range)\n"
    "\t\t\t                    e.g. 1,7,9-12\n"
    "\t\t";

// Lines the upgrade appends to the comments above.
inline constexpr const char* kKvHelpMachinesLine =
    "\n"
    "\t\t\tmachines:           List of Machines to log (comma separated list).\n"
    "\t\t";

// Starts with one tab because it follows kKvHelpMachinesLine, whose end already supplies a line
// break and two tabs; together they make the three tabs of the list. It ends the same way for
// kKvHelpToolsLine.
inline constexpr const char* kKvHelpEmployeesLine =
    "\temployees:          List of Employees to log (comma separated list).\n"
    "\t\t";

inline constexpr const char* kKvHelpToolsLine =
    "\ttools:              List of Tools to log (comma separated list).\n"
    "\t\t";

// Brings its own line break and three tabs. After kKvHelpMachinesLine, that break turns the two
// tabs already there into a blank line between the entries.
inline constexpr const char* kKvHelpMosLine =
    "\n"
    "\t\t\tmos:                List of MOs to log (comma separated list).\n";

// Indented by two tabs to match kKvHelpEngine, the block it is added to.
inline constexpr const char* kKvHelpWildcardNote =
    "\n"
    "\t\tNOTE: wildcard is '*' for filters.  Example:  ABC*:20 for MOStep\n";
