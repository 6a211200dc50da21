// Sample scripts, texts and script bindings: the text database, objects.ini and two compiled
// scripts assembled from the sources below (the assembler's text form, ScriptAssembler.h).
#include "tools/lib/SampleScripts.h"

#include <cstdio>
#include <system_error>

#include "engine/DataBase.h"
#include "platform/WinIni.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/ScriptAssembler.h"

namespace sampledata {

// The championship's milestones. Each procedure takes one text (a stage or track id, or an
// empty text) and notes the milestone in the journal; OnFinishLap also counts the laps in
// the named integer LAPS. OnStartTournament also builds the set-up: the five sample tracks for
// the quick race (added before any stage, they join no stage), one stage on TRACK_02 with two
// opponents, and the gliders Scout, Racer and Viper (league 1: a new pilot's quick race) and
// Gunship (league 2); OnFinishStage adds the next stage (the canyon TRACK_03 and the snowy pass
// TRACK_05, then the night harbour TRACK_04 and the desert TRACK_06) with three opponents on
// its first track, offers the Manta too, and offers upgrades.
// Commands: 37 journal text (stamped), 18/19 journal blocks, 5 and 4 read and set a named integer,
// 85 journal text with a count, 201 add a stage, 202 a track, 209 an opponent, 210 a glider
// configuration, 214 offer upgrades.
const char* const kTournamentSource = R"(# tournament.src
STMT_LIST @1
  STMT_LIST @1
    PROC_DECL @1 shared PROC CHAR a=0 l=1 n="OnStartTournament" v="OK"
      PARAM_LIST @1
        PARAM_LIST @1
        VAR_DECL @1 shared VAR CHAR a=1 l=1 n="arg"
      STMT_LIST @2
        EXPR_STMT @2
          OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
            PARAMS @2
              PARAMS @2
                PARAMS @2
                PARAM @2
                  STR_EXPR @2 shared CONST CHAR a=0 l=2 v="JRN_TOURNAMENT_START"
              PARAM @2
                INT_EXPR @2 shared CONST INT a=0 l=2 v="37"
        STMT_LIST @2
          EXPR_STMT @2
            OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
              PARAMS @2
                PARAMS @2
                  PARAMS @2
                  PARAM @2
                    STR_EXPR @2 shared CONST CHAR a=0 l=2 v="TRACK_02"
                PARAM @2
                  INT_EXPR @2 shared CONST INT a=0 l=2 v="202"
          EXPR_STMT @2
            OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
              PARAMS @2
                PARAMS @2
                  PARAMS @2
                  PARAM @2
                    STR_EXPR @2 shared CONST CHAR a=0 l=2 v="TRACK_03"
                PARAM @2
                  INT_EXPR @2 shared CONST INT a=0 l=2 v="202"
          STMT_LIST @2
            EXPR_STMT @2
              OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
                PARAMS @2
                  PARAMS @2
                    PARAMS @2
                    PARAM @2
                      STR_EXPR @2 shared CONST CHAR a=0 l=2 v="TRACK_04"
                  PARAM @2
                    INT_EXPR @2 shared CONST INT a=0 l=2 v="202"
            STMT_LIST @2
              EXPR_STMT @2
                OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
                  PARAMS @2
                    PARAMS @2
                      PARAMS @2
                      PARAM @2
                        STR_EXPR @2 shared CONST CHAR a=0 l=2 v="TRACK_05"
                    PARAM @2
                      INT_EXPR @2 shared CONST INT a=0 l=2 v="202"
              EXPR_STMT @2
                OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
                  PARAMS @2
                    PARAMS @2
                      PARAMS @2
                      PARAM @2
                        STR_EXPR @2 shared CONST CHAR a=0 l=2 v="TRACK_06"
                    PARAM @2
                      INT_EXPR @2 shared CONST INT a=0 l=2 v="202"
        STMT_LIST @2
          EXPR_STMT @2
            OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
              PARAMS @2
                PARAMS @2
                  PARAMS @2
                  PARAM @2
                    STR_EXPR @2 shared CONST CHAR a=0 l=2 v="STAGE_1"
                PARAM @2
                  INT_EXPR @2 shared CONST INT a=0 l=2 v="201"
          STMT_LIST @2
            EXPR_STMT @2
              OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
                PARAMS @2
                  PARAMS @2
                    PARAMS @2
                    PARAM @2
                      STR_EXPR @2 shared CONST CHAR a=0 l=2 v="TRACK_02"
                  PARAM @2
                    INT_EXPR @2 shared CONST INT a=0 l=2 v="202"
            STMT_LIST @2
              EXPR_STMT @2
                OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
                  PARAMS @2
                    PARAMS @2
                      PARAMS @2
                      PARAM @2
                        STR_EXPR @2 shared CONST CHAR a=0 l=2 v="CFG_SCOUT"
                    PARAM @2
                      INT_EXPR @2 shared CONST INT a=0 l=2 v="210"
              STMT_LIST @2
                EXPR_STMT @2
                  OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
                    PARAMS @2
                      PARAMS @2
                        PARAMS @2
                        PARAM @2
                          STR_EXPR @2 shared CONST CHAR a=0 l=2 v="CFG_RACER"
                      PARAM @2
                        INT_EXPR @2 shared CONST INT a=0 l=2 v="210"
                EXPR_STMT @2
                  OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
                    PARAMS @2
                      PARAMS @2
                        PARAMS @2
                        PARAM @2
                          STR_EXPR @2 shared CONST CHAR a=0 l=2 v="CFG_VIPER"
                      PARAM @2
                        INT_EXPR @2 shared CONST INT a=0 l=2 v="210"
            STMT_LIST @2
              EXPR_STMT @2
                OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
                  PARAMS @2
                    PARAMS @2
                      PARAMS @2
                      PARAM @2
                        STR_EXPR @2 shared CONST CHAR a=0 l=2 v="CFG_GUNSHIP"
                    PARAM @2
                      INT_EXPR @2 shared CONST INT a=0 l=2 v="210"
              EXPR_STMT @2
                OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
                  PARAMS @2
                    PARAMS @2
                      PARAMS @2
                        PARAMS @2
                          PARAMS @2
                            PARAMS @2
                              PARAMS @2
                              PARAM @2
                                STR_EXPR @2 shared CONST CHAR a=0 l=2 v="CFG_RACER"
                            PARAM @2
                              INT_EXPR @2 shared CONST INT a=0 l=2 v="1"
                          PARAM @2
                            STR_EXPR @2 shared CONST CHAR a=0 l=2 v="GL_RACER"
                        PARAM @2
                          STR_EXPR @2 shared CONST CHAR a=0 l=2 v="UNIT_VEGA"
                      PARAM @2
                        STR_EXPR @2 shared CONST CHAR a=0 l=2 v="TRACK_02"
                    PARAM @2
                      INT_EXPR @2 shared CONST INT a=0 l=2 v="209"
              STMT_LIST @2
                EXPR_STMT @2
                  OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
                    PARAMS @2
                      PARAMS @2
                        PARAMS @2
                          PARAMS @2
                            PARAMS @2
                              PARAMS @2
                                PARAMS @2
                                PARAM @2
                                  STR_EXPR @2 shared CONST CHAR a=0 l=2 v="CFG_GUNSHIP"
                              PARAM @2
                                INT_EXPR @2 shared CONST INT a=0 l=2 v="2"
                            PARAM @2
                              STR_EXPR @2 shared CONST CHAR a=0 l=2 v="GL_GUNSHIP"
                          PARAM @2
                            STR_EXPR @2 shared CONST CHAR a=0 l=2 v="UNIT_ORION"
                        PARAM @2
                          STR_EXPR @2 shared CONST CHAR a=0 l=2 v="TRACK_02"
                      PARAM @2
                        INT_EXPR @2 shared CONST INT a=0 l=2 v="209"
    PROC_DECL @4 shared PROC CHAR a=0 l=4 n="OnStartStage" v="OK"
      PARAM_LIST @4
        PARAM_LIST @4
        VAR_DECL @4 shared VAR CHAR a=2 l=4 n="stage"
      EXPR_STMT @5
        OPERATOR_STMT @5 own OPERATOR CHAR a=2 l=5
          PARAMS @5
            PARAMS @5
              PARAMS @5
              PARAM @5
                IDENT_EXPR @5 shared VAR CHAR a=2 l=4 n="stage"
            PARAM @5
              INT_EXPR @5 shared CONST INT a=0 l=5 v="18"
    PROC_DECL @7 shared PROC CHAR a=0 l=7 n="OnFinishStage" v="OK"
      PARAM_LIST @7
        PARAM_LIST @7
        VAR_DECL @7 shared VAR CHAR a=3 l=7 n="stage"
      STMT_LIST @8
        EXPR_STMT @8
          OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
            PARAMS @8
              PARAMS @8
                PARAMS @8
                PARAM @8
                  IDENT_EXPR @8 shared VAR CHAR a=3 l=7 n="stage"
              PARAM @8
                INT_EXPR @8 shared CONST INT a=0 l=8 v="19"
        IFTHEN_STMT @8
          EQUAL_EXPR @8
            IDENT_EXPR @8 shared VAR CHAR a=3 l=7 n="stage"
            STR_EXPR @8 shared CONST CHAR a=0 l=8 v="STAGE_1"
          STMT_LIST @8
            EXPR_STMT @8
              OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                PARAMS @8
                  PARAMS @8
                    PARAMS @8
                    PARAM @8
                      STR_EXPR @8 shared CONST CHAR a=0 l=8 v="STAGE_2"
                  PARAM @8
                    INT_EXPR @8 shared CONST INT a=0 l=8 v="201"
            STMT_LIST @8
              STMT_LIST @8
                EXPR_STMT @8
                  OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                    PARAMS @8
                      PARAMS @8
                        PARAMS @8
                        PARAM @8
                          STR_EXPR @8 shared CONST CHAR a=0 l=8 v="TRACK_03"
                      PARAM @8
                        INT_EXPR @8 shared CONST INT a=0 l=8 v="202"
                EXPR_STMT @8
                  OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                    PARAMS @8
                      PARAMS @8
                        PARAMS @8
                        PARAM @8
                          STR_EXPR @8 shared CONST CHAR a=0 l=8 v="TRACK_05"
                      PARAM @8
                        INT_EXPR @8 shared CONST INT a=0 l=8 v="202"
              STMT_LIST @8
                EXPR_STMT @8
                  OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                    PARAMS @8
                      PARAMS @8
                        PARAMS @8
                        PARAM @8
                          STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_SCOUT"
                      PARAM @8
                        INT_EXPR @8 shared CONST INT a=0 l=8 v="210"
                STMT_LIST @8
                  EXPR_STMT @8
                    OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                      PARAMS @8
                        PARAMS @8
                          PARAMS @8
                          PARAM @8
                            STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_RACER"
                        PARAM @8
                          INT_EXPR @8 shared CONST INT a=0 l=8 v="210"
                  STMT_LIST @8
                    EXPR_STMT @8
                      OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                        PARAMS @8
                          PARAMS @8
                            PARAMS @8
                            PARAM @8
                              STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_VIPER"
                          PARAM @8
                            INT_EXPR @8 shared CONST INT a=0 l=8 v="210"
                    EXPR_STMT @8
                      OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                        PARAMS @8
                          PARAMS @8
                            PARAMS @8
                            PARAM @8
                              STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_MANTA"
                          PARAM @8
                            INT_EXPR @8 shared CONST INT a=0 l=8 v="210"
              EXPR_STMT @8
                OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                  PARAMS @8
                    PARAMS @8
                      PARAMS @8
                      PARAM @8
                        STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_GUNSHIP"
                    PARAM @8
                      INT_EXPR @8 shared CONST INT a=0 l=8 v="210"
            STMT_LIST @8
              EXPR_STMT @8
                OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                  PARAMS @8
                    PARAMS @8
                      PARAMS @8
                        PARAMS @8
                          PARAMS @8
                            PARAMS @8
                              PARAMS @8
                              PARAM @8
                                STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_RACER"
                            PARAM @8
                              INT_EXPR @8 shared CONST INT a=0 l=8 v="1"
                          PARAM @8
                            STR_EXPR @8 shared CONST CHAR a=0 l=8 v="GL_RACER"
                        PARAM @8
                          STR_EXPR @8 shared CONST CHAR a=0 l=8 v="UNIT_VEGA"
                      PARAM @8
                        STR_EXPR @8 shared CONST CHAR a=0 l=8 v="TRACK_03"
                    PARAM @8
                      INT_EXPR @8 shared CONST INT a=0 l=8 v="209"
              EXPR_STMT @8
                OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                  PARAMS @8
                    PARAMS @8
                      PARAMS @8
                        PARAMS @8
                          PARAMS @8
                            PARAMS @8
                              PARAMS @8
                              PARAM @8
                                STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_SCOUT"
                            PARAM @8
                              INT_EXPR @8 shared CONST INT a=0 l=8 v="2"
                          PARAM @8
                            STR_EXPR @8 shared CONST CHAR a=0 l=8 v="GL_RACER"
                        PARAM @8
                          STR_EXPR @8 shared CONST CHAR a=0 l=8 v="UNIT_LYRA"
                      PARAM @8
                        STR_EXPR @8 shared CONST CHAR a=0 l=8 v="TRACK_03"
                    PARAM @8
                      INT_EXPR @8 shared CONST INT a=0 l=8 v="209"
              STMT_LIST @8
                EXPR_STMT @8
                  OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                    PARAMS @8
                      PARAMS @8
                        PARAMS @8
                          PARAMS @8
                            PARAMS @8
                              PARAMS @8
                                PARAMS @8
                                PARAM @8
                                  STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_GUNSHIP"
                              PARAM @8
                                INT_EXPR @8 shared CONST INT a=0 l=8 v="2"
                            PARAM @8
                              STR_EXPR @8 shared CONST CHAR a=0 l=8 v="GL_GUNSHIP"
                          PARAM @8
                            STR_EXPR @8 shared CONST CHAR a=0 l=8 v="UNIT_SIRIUS"
                        PARAM @8
                          STR_EXPR @8 shared CONST CHAR a=0 l=8 v="TRACK_03"
                      PARAM @8
                        INT_EXPR @8 shared CONST INT a=0 l=8 v="209"
                EXPR_STMT @8
                  OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                    PARAMS @8
                      PARAMS @8
                        PARAMS @8
                        PARAM @8
                          STR_EXPR @8 shared CONST CHAR a=0 l=8 v=""
                      PARAM @8
                        INT_EXPR @8 shared CONST INT a=0 l=8 v="214"
        IFTHEN_STMT @8
          EQUAL_EXPR @8
            IDENT_EXPR @8 shared VAR CHAR a=3 l=7 n="stage"
            STR_EXPR @8 shared CONST CHAR a=0 l=8 v="STAGE_2"
          STMT_LIST @8
            EXPR_STMT @8
              OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                PARAMS @8
                  PARAMS @8
                    PARAMS @8
                    PARAM @8
                      STR_EXPR @8 shared CONST CHAR a=0 l=8 v="STAGE_3"
                  PARAM @8
                    INT_EXPR @8 shared CONST INT a=0 l=8 v="201"
            STMT_LIST @8
              STMT_LIST @8
                EXPR_STMT @8
                  OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                    PARAMS @8
                      PARAMS @8
                        PARAMS @8
                        PARAM @8
                          STR_EXPR @8 shared CONST CHAR a=0 l=8 v="TRACK_04"
                      PARAM @8
                        INT_EXPR @8 shared CONST INT a=0 l=8 v="202"
                EXPR_STMT @8
                  OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                    PARAMS @8
                      PARAMS @8
                        PARAMS @8
                        PARAM @8
                          STR_EXPR @8 shared CONST CHAR a=0 l=8 v="TRACK_06"
                      PARAM @8
                        INT_EXPR @8 shared CONST INT a=0 l=8 v="202"
              STMT_LIST @8
                EXPR_STMT @8
                  OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                    PARAMS @8
                      PARAMS @8
                        PARAMS @8
                        PARAM @8
                          STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_SCOUT"
                      PARAM @8
                        INT_EXPR @8 shared CONST INT a=0 l=8 v="210"
                STMT_LIST @8
                  EXPR_STMT @8
                    OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                      PARAMS @8
                        PARAMS @8
                          PARAMS @8
                          PARAM @8
                            STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_RACER"
                        PARAM @8
                          INT_EXPR @8 shared CONST INT a=0 l=8 v="210"
                  STMT_LIST @8
                    EXPR_STMT @8
                      OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                        PARAMS @8
                          PARAMS @8
                            PARAMS @8
                            PARAM @8
                              STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_VIPER"
                          PARAM @8
                            INT_EXPR @8 shared CONST INT a=0 l=8 v="210"
                    EXPR_STMT @8
                      OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                        PARAMS @8
                          PARAMS @8
                            PARAMS @8
                            PARAM @8
                              STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_MANTA"
                          PARAM @8
                            INT_EXPR @8 shared CONST INT a=0 l=8 v="210"
              EXPR_STMT @8
                OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                  PARAMS @8
                    PARAMS @8
                      PARAMS @8
                      PARAM @8
                        STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_GUNSHIP"
                    PARAM @8
                      INT_EXPR @8 shared CONST INT a=0 l=8 v="210"
            STMT_LIST @8
              EXPR_STMT @8
                OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                  PARAMS @8
                    PARAMS @8
                      PARAMS @8
                        PARAMS @8
                          PARAMS @8
                            PARAMS @8
                              PARAMS @8
                              PARAM @8
                                STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_RACER"
                            PARAM @8
                              INT_EXPR @8 shared CONST INT a=0 l=8 v="2"
                          PARAM @8
                            STR_EXPR @8 shared CONST CHAR a=0 l=8 v="GL_RACER"
                        PARAM @8
                          STR_EXPR @8 shared CONST CHAR a=0 l=8 v="UNIT_LYRA"
                      PARAM @8
                        STR_EXPR @8 shared CONST CHAR a=0 l=8 v="TRACK_04"
                    PARAM @8
                      INT_EXPR @8 shared CONST INT a=0 l=8 v="209"
              EXPR_STMT @8
                OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                  PARAMS @8
                    PARAMS @8
                      PARAMS @8
                        PARAMS @8
                          PARAMS @8
                            PARAMS @8
                              PARAMS @8
                              PARAM @8
                                STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_GUNSHIP"
                            PARAM @8
                              INT_EXPR @8 shared CONST INT a=0 l=8 v="2"
                          PARAM @8
                            STR_EXPR @8 shared CONST CHAR a=0 l=8 v="GL_GUNSHIP"
                        PARAM @8
                          STR_EXPR @8 shared CONST CHAR a=0 l=8 v="UNIT_ORION"
                      PARAM @8
                        STR_EXPR @8 shared CONST CHAR a=0 l=8 v="TRACK_04"
                    PARAM @8
                      INT_EXPR @8 shared CONST INT a=0 l=8 v="209"
              STMT_LIST @8
                EXPR_STMT @8
                  OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                    PARAMS @8
                      PARAMS @8
                        PARAMS @8
                          PARAMS @8
                            PARAMS @8
                              PARAMS @8
                                PARAMS @8
                                PARAM @8
                                  STR_EXPR @8 shared CONST CHAR a=0 l=8 v="CFG_STALKER"
                              PARAM @8
                                INT_EXPR @8 shared CONST INT a=0 l=8 v="3"
                            PARAM @8
                              STR_EXPR @8 shared CONST CHAR a=0 l=8 v="GL_RACER"
                          PARAM @8
                            STR_EXPR @8 shared CONST CHAR a=0 l=8 v="UNIT_ALTAIR"
                        PARAM @8
                          STR_EXPR @8 shared CONST CHAR a=0 l=8 v="TRACK_04"
                      PARAM @8
                        INT_EXPR @8 shared CONST INT a=0 l=8 v="209"
                EXPR_STMT @8
                  OPERATOR_STMT @8 own OPERATOR CHAR a=3 l=8
                    PARAMS @8
                      PARAMS @8
                        PARAMS @8
                        PARAM @8
                          STR_EXPR @8 shared CONST CHAR a=0 l=8 v=""
                      PARAM @8
                        INT_EXPR @8 shared CONST INT a=0 l=8 v="214"
  STMT_LIST @10
    PROC_DECL @10 shared PROC CHAR a=0 l=10 n="OnStartLap" v="OK"
      PARAM_LIST @10
        PARAM_LIST @10
        VAR_DECL @10 shared VAR CHAR a=4 l=10 n="arg"
      EXPR_STMT @11
        OPERATOR_STMT @11 own OPERATOR CHAR a=4 l=11
          PARAMS @11
            PARAMS @11
              PARAMS @11
              PARAM @11
                STR_EXPR @11 shared CONST CHAR a=0 l=11 v="JRN_LAP_START"
            PARAM @11
              INT_EXPR @11 shared CONST INT a=0 l=11 v="37"
    PROC_DECL @13 shared PROC CHAR a=0 l=13 n="OnFinishLap" v="OK"
      PARAM_LIST @13
        PARAM_LIST @13
        VAR_DECL @13 shared VAR CHAR a=5 l=13 n="track"
      STMT_LIST @14
        VAR_DECL @14 shared VAR INT a=5 l=14 n="laps" i="0"
        ASSIGN_EXPR @15 shared VAR INT a=5 l=14 n="laps"
          PLUS_EXPR @15
            OPERATOR_STMT @15 own OPERATOR INT a=5 l=15
              PARAMS @15
                PARAMS @15
                  PARAMS @15
                  PARAM @15
                    STR_EXPR @15 shared CONST CHAR a=0 l=15 v="LAPS"
                PARAM @15
                  INT_EXPR @15 shared CONST INT a=0 l=15 v="5"
            INT_EXPR @15 shared CONST INT a=0 l=15 v="1"
        STMT_LIST @16
          EXPR_STMT @16
            OPERATOR_STMT @16 own OPERATOR CHAR a=5 l=16
              PARAMS @16
                PARAMS @16
                  PARAMS @16
                    PARAMS @16
                    PARAM @16
                      IDENT_EXPR @16 shared VAR INT a=5 l=14 n="laps"
                  PARAM @16
                    STR_EXPR @16 shared CONST CHAR a=0 l=16 v="LAPS"
                PARAM @16
                  INT_EXPR @16 shared CONST INT a=0 l=16 v="4"
          EXPR_STMT @17
            OPERATOR_STMT @17 own OPERATOR CHAR a=5 l=17
              PARAMS @17
                PARAMS @17
                  PARAMS @17
                    PARAMS @17
                    PARAM @17
                      IDENT_EXPR @17 shared VAR INT a=5 l=14 n="laps"
                  PARAM @17
                    IDENT_EXPR @17 shared VAR CHAR a=5 l=13 n="track"
                PARAM @17
                  INT_EXPR @17 shared CONST INT a=0 l=17 v="85"
)";

// Object and world events: OnTen (every 20 seconds of race time, for the world) and
// OnPass (a glider passing a gate) receive the object's name and the event's argument and
// remember the last object in the string variable LAST_EVENT (command 26); OnTen also
// notes the object in the journal (command 38). Main counts to ten and writes the count.
const char* const kGatesSource = R"(# gates
STMT_LIST @1
  PROC_DECL @1 shared PROC CHAR a=0 l=1 n="OnTen" v="OK"
    PARAM_LIST @1
      PARAM_LIST @1
        PARAM_LIST @1
        VAR_DECL @1 shared VAR CHAR a=1 l=1 n="arg"
      VAR_DECL @1 shared VAR CHAR a=1 l=1 n="object"
    STMT_LIST @2
      EXPR_STMT @2
        OPERATOR_STMT @2 own OPERATOR CHAR a=1 l=2
          PARAMS @2
            PARAMS @2
              PARAMS @2
                PARAMS @2
                PARAM @2
                  IDENT_EXPR @2 shared VAR CHAR a=1 l=1 n="object"
              PARAM @2
                STR_EXPR @2 shared CONST CHAR a=0 l=2 v="LAST_EVENT"
            PARAM @2
              INT_EXPR @2 shared CONST INT a=0 l=2 v="26"
      EXPR_STMT @3
        OPERATOR_STMT @3 own OPERATOR CHAR a=1 l=3
          PARAMS @3
            PARAMS @3
              PARAMS @3
              PARAM @3
                IDENT_EXPR @3 shared VAR CHAR a=1 l=1 n="object"
            PARAM @3
              INT_EXPR @3 shared CONST INT a=0 l=3 v="38"
  PROC_DECL @5 shared PROC CHAR a=0 l=5 n="OnPass" v="OK"
    PARAM_LIST @5
      PARAM_LIST @5
        PARAM_LIST @5
        VAR_DECL @5 shared VAR CHAR a=2 l=5 n="arg"
      VAR_DECL @5 shared VAR CHAR a=2 l=5 n="object"
    EXPR_STMT @6
      OPERATOR_STMT @6 own OPERATOR CHAR a=2 l=6
        PARAMS @6
          PARAMS @6
            PARAMS @6
              PARAMS @6
              PARAM @6
                IDENT_EXPR @6 shared VAR CHAR a=2 l=5 n="object"
            PARAM @6
              STR_EXPR @6 shared CONST CHAR a=0 l=6 v="LAST_EVENT"
          PARAM @6
            INT_EXPR @6 shared CONST INT a=0 l=6 v="26"
  PROC_DECL @8 shared PROC CHAR a=0 l=8 n="Main" v="OK"
    PARAM_LIST @8
    STMT_LIST @9
      VAR_DECL @9 shared VAR INT a=3 l=9 n="n" i="0"
      WHILE_STMT @10
        LESS_EXPR @10
          IDENT_EXPR @10 shared VAR INT a=3 l=9 n="n"
          INT_EXPR @10 shared CONST INT a=0 l=10 v="10"
        INC_STMT @11 shared VAR INT a=3 l=9 n="n"
      WRITELN_STMT @12
        PARAMS @12
          PARAMS @12
            PARAMS @12
            PARAM @12
              IDENT_EXPR @12 shared VAR INT a=3 l=9 n="n"
          PARAM @12
            STR_EXPR @12 shared CONST CHAR a=0 l=12 v="rounds: "
)";

namespace {

struct SText {
    const char* szKey;
    const char* szText;
    const char* szName;
    bool bDeleted;
};

// Folder names carry their own separators; "\n" is stored as the two characters.
const SText kTexts[] = {
    {"ACCAUNT_SAVE_FOLDER", "", "\\Velkor Racing\\Profiles\\", false},
    {"REPLAY_SAVE_FOLDER", "", "\\Velkor Racing\\Replays\\", false},
    {"MY_MUSIC_FOLDER", "", "\\Velkor Racing\\My Music\\", false},
    {"PATH_REG_KEY", "", "SOFTWARE\\Velkor Team\\Velkor Racing\\Folders", false},
    {"PROGRAM_GROUP_FROM_SETUP", "", "Program Group", false},
    {"MYMUSIC_FOLDER_LINK", "Your own music for the races", "My Velkor Music", false},
    {"REPLAY_FILE_EXT", "", ".vrp", false},
    // Cockpit.
    {"COCKPIT_PAUSE", "", "PAUSE", false},
    {"COCKPIT_WRONG_WAY", "", "WRONG WAY", false},
    {"COCKPIT_LAP", "", "LAP", false},
    {"COCKPIT_GO", "", "GO!", false},
    {"COCKPIT_GO.1", "", "GO GO GO!", false},
    {"COCKPIT_GO.2", "", "FLY!", true},  // deleted: ends the variants after .1
    {"COCKPIT_GO.3", "", "RUN!", false},
    {"COCKPIT_FINISH", "Well done, %NAME!", "FINISH", false},
    {"COCKPIT_FINISH.1", "Great race, %NAME!", "FINISH", false},
    // Dialogs.
    {"DLG_YES", "", "Yes", false},
    {"DLG_NO", "", "No", false},
    {"DLG_QUIT", "Leave the race?\\nThe lap is lost.", "Quit", false},
    // Message-box buttons.
    {"INT_DIALOG_OK", "", "OK", false},
    {"INT_DIALOG_CANCEL", "", "Cancel", false},
    {"INT_DIALOG_YES", "", "Yes", false},
    {"INT_DIALOG_NO", "", "No", false},
    // Cyrillic, code page 1251.
    {"DLG_HELLO_RU", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEF\xE8\xEB\xEE\xF2!", "\xCF\xF0\xE8\xE2\xE5\xF2", false},
    // Journal texts of the sample scripts.
    {"JRN_TOURNAMENT_START", "The championship begins.", "Championship", false},
    {"JRN_LAP_START", "A new lap.", "Lap", false},
};

}  // namespace

bool WriteTextDatabase(const fs::path& base) {
    std::error_code ec;
    fs::create_directories(base / "SCRIPT", ec);
    CBaseFolderScope scope(WinBaseFolder(base));
    DataBase db;
    if (!db.OpenDatabase(kSampleTextFile, true, true) || !db.SelectTable("INFORMATION")) return false;
    for (const SText& t : kTexts) {
        if (!db.Append(t.szKey) || !db.SetField("TEXT", t.szText) || !db.SetField("NAME", t.szName) ||
            !db.SetField("DELETED", t.bDeleted ? 1 : 0) || !db.Post())
            return false;
    }
    return db.CloseDatabase();
}

bool WriteScriptBindings(const fs::path& base) {
    fs::path ini = base / "Data/CONFIG/objects.ini";
    std::error_code ec;
    fs::remove(ini, ec);
    const char* const lines[][3] = {
        {"OBJECTS", "GATE*", "gates"},
        {"OBJECTS", "World", "gates"},
        {"EVENTS", "OnTen", "gates"},
    };
    for (const auto& l : lines)
        if (!WritePrivateProfileStringA(l[0], l[1], l[2], ini.string().c_str())) return false;
    return true;
}

bool WriteSampleScripts(const fs::path& base) {
    std::string error;
    // The championship script loose, the event script packed: both ways of reading a program.
    bool ok = AssembleScriptFile(kTournamentSource, base / "Data/Bin/tournament.src.bin", &error) &&
              AssembleScriptFile(kGatesSource, PackStage(base) / "Data/Bin/gates.bin", &error);
    if (!ok) std::fprintf(stderr, "sample scripts: %s\n", error.c_str());
    return ok;
}

}  // namespace sampledata
