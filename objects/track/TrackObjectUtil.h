#pragma once
// Small services the track objects share: the net role of an object made here, the world's
// camera object, an object's placement scale, a model's table radius and the view range.
#include "objects/GameObj.h"

// Whether objects made on this machine carry the net traffic: the stream records, or it is
// live and this machine serves the session.
bool ServesNetObjects();
// The world's camera object (the simulation's camera, never the drawing's), or null.
CGameObj* WorldCameraObject();
// The length of the first row of the object's matrix: its placement scale.
float PlacementScale(const CGameObj& object);
// The Radius of a model in the model table, or `fallback` when the table lacks it.
float ModelTableRadius(const SNameID& model, float fallback = 1.0f);
// The landscape's view range in world units (grid steps x 10).
float ViewRangeUnits();
// The squared distance from a point to the world's camera object; the largest float without one.
float CameraDistanceSq(const D3DXVECTOR3& point);
// An object event of a track object (kind 7 and the like): nothing (false) unless the object
// carries the net traffic and the stream neither replays nor is off; the payload goes into
// the object's pending buffer, which is sent with the header {0, kind, net id, frame} unless
// noSend (an object without a net id sends nothing and answers false). After sending the
// buffer is emptied, or freed after kinds 2 and 4.
bool TrackObjectNetEvent(CGameObj& object, int kind, bool noSend, const void* payload, int bytes);
// Frees an object's pending net buffer (the track objects' destructors).
void FreeNetBuffer(CGameObj& object);
