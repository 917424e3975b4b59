// The play layer: owner of the board (stations and dice), the tray piece, the score labels and
// the heads-up nodes of "game3Layer.ccbi". It runs the rules: placement, merging and chains,
// scoring, the board classification before each piece, the dead-end hint, the board scatter,
// the end of the game, and the item effects. Game thread only.
//
// Board truth: a station's occupied flag, and for each key at most one die found by its key
// text among the layer's children (dice that are leaving are named "Garbage" and tagged 999).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "BoardModel.h"
#include "LayoutSupport.h"
#include "stage.h"

class Station;
class DiceShape;

class GameHallLayer : public stage::Layer, public LayoutOwner {
public:
    static GameHallLayer* create();
    bool init() override;
    const char* kindName() const override { return "GameHallLayer"; }

    // --- layout requests -------------------------------------------------------------------
    bool bindMember(const std::string& name, stage::Node* node) override;
    stage::Button::Handler resolveButtonHandler(const std::string& name) override;
    void layoutLoaded(stage::Node* root) override;
    void btnPauseCloseCallFunc(stage::Ref* sender, stage::ControlEvent event);

    // --- board -----------------------------------------------------------------------------
    void loadStations();
    // The board as the rules see it now: the listed stations with their occupied flags, and
    // on each key the tag of the die diceOnKey finds. Every rule question goes through it.
    BoardModel board() const;
    bool indectInclude(Station* s, const stage::Vec2& p) const;
    static int convertType(const std::string& orientation);
    bool isfind(int key) const;
    void setHasFriendKey();
    // The station with a key number, from the key index (never by tag among the children).
    Station* stationForKey(int key) const;
    // The resting die on key k: the child named by the key text that is not leaving.
    stage::Sprite* diceOnKey(int key) const { return dieOn(this, key); }
    // The same on any layer that holds board dice (null layer: none).
    static stage::Sprite* dieOn(const stage::Node* layer, int key);
    // A fresh timer key: delayed board steps must never share one, since scheduling a pending
    // key again keeps the old timer.
    static std::string timerKey(const char* what);

    // --- placement -------------------------------------------------------------------------
    bool canLayOn(DiceShape* piece, const stage::Vec2& p1, const stage::Vec2& p2);
    bool indectIncludeTwo(Station* s, const stage::Vec2& p1, const stage::Vec2& p2,
                          const std::string& orientation, DiceShape* piece) const;
    void clearPrompt();
    void showPrompt(DiceShape* piece, const stage::Vec2& p1, const stage::Vec2& p2);

    // --- merging and scoring ---------------------------------------------------------------
    void checkDeleteStation(stage::Node* die);
    void clearDeleteVec(stage::Node* start);
    void clearSort(stage::Node* die, float& delay);
    bool isSearched(stage::Node* die) const;
    void initScore();
    // The HUD's best label shows the stored best (the game-over screen has just stored one).
    void showStoredBest();
    // A dim duck in the duck's ring ("yuan") while the ring is empty: no duck, no score figure.
    void addDuckSilhouette();
    void addScore(int count, int value);

    // --- tray ------------------------------------------------------------------------------
    void createRandomChoice(int n);
    int getDiceShapetype(int n);
    void removeChoiceAndSaveInfo(int n);

    // --- dead ends and scatter -------------------------------------------------------------
    int checkBlankStation();
    void findCanAliveNum();
    void allDiceMove();
    stage::Action* myActionDrop(int mode);

    // --- start and heads-up ----------------------------------------------------------------
    void sceneInitFunc();
    void startCustonListener();
    void initUI();
    void audioCtl();
    void initSmallPaperPlane();
    void initNewLead();

    // --- end of game, duck and items (hooks the overlays build on) -------------------------
    void toGameOver();
    void clearAndRescue();
    void shockNodes();
    void taskScoreChange(int points);
    void manFunc();
    void removeDuck();
    void duckFullCall();
    void clickDuckCallBack();
    void checkItemEffect(int kind, Station* s);
    void clearOneDiceEffect(int key);
    void ufoFindTarget(Station* s, const stage::Vec2& origin, int count);
    void initSuikuai(stage::Sprite* fragment, stage::Node* source);
    void sevenMergeBlast(const stage::Vec2& centre, stage::Node* mergingDie);
    void boomSpritePushBack(stage::Node* centreDie);
    void clearBoomGarbage(const stage::Vec2& centre);
    void addSwallow(int z, int mode);

    // --- fields ----------------------------------------------------------------------------
    std::vector<stage::WeakPtr<Station>> stations;
    std::vector<stage::WeakPtr<stage::Node>> deleteVec;
    std::vector<stage::WeakPtr<stage::Node>> searchedVec;
    bool dragged = false;
    bool lifted = false;
    bool liftedAgain = false;
    bool lowSpace = false;
    stage::Vec2 lastMergePosition;
    int lastMergeZ = 0;
    int hintBudget = 3;
    bool breakSoundReady = true;
    bool rescueOffered = false;
    // The end of the game has begun (dead end); cleared by the rescue. Nothing starts it again
    // meanwhile.
    bool ending = false;
    stage::ProgressBar* duckBar = nullptr;
    stage::Label* bestScoreLabel = nullptr;

    // Layout members (a counted reference each).
    stage::RefPtr<stage::Sprite> boardBK, blackBox, jiangbei, bigDuck, yuan, yin, yin1;
    stage::RefPtr<stage::LayerColor> blackBz;
    stage::RefPtr<stage::Node> nShape, nodeTopNode, labcurScore, labhighScore, topParent, lyBoardBK,
        lyBoard, mainlyezi, pause, lyPause, nodeTongzx, bar, shockNode;

private:
    // The first station in list order where the piece, its dice at p1 (and p2), would land.
    Station* landingStation(const BoardModel& b, DiceShape* piece, const stage::Vec2& p1,
                            const stage::Vec2& p2) const;
    bool fitsTwo(const BoardModel& b, Station* s, const stage::Vec2& p1, const stage::Vec2& p2,
                 const std::string& orientation) const;
    void placeDie(stage::Sprite* die, Station* s, int key, const stage::Vec2& from, int value,
                  bool landingSound);
    void checkTwoDice(stage::WeakPtr<stage::Node> a, stage::WeakPtr<stage::Node> b);
    void chainStep(stage::WeakPtr<stage::Node> die, int key, stage::WeakPtr<stage::Node> copy,
                   stage::WeakPtr<stage::Node> glow);
    void onTouchEnded(DiceShape* piece);
    stage::Vec2 trayPosition() const;

    std::map<int, stage::WeakPtr<Station>> stationIndex_;
    bool started_ = false;
};

class GameHallLayerLoader {
public:
    static stage::Node* load();
};
